#pragma once

#include "platform/record_store/status.h"

namespace kd {

struct Session;

// The record store's failure handler as the program shows it, on the top screen row (the
// short form of Status::screen_line; the program's end carries the whole line):
//  - a file that can't be opened or created, a table in use, a full disk: the line, and
//    "Retry? (Y/N)" at column 65, taking only Y or N in either case. Y returns (the store
//    tries again, with the top row as it was); N ends the program (throws ProgramEnd);
//  - any other failure: the line, one key, then the program ends.
void show_store_failure(Session& s, const Status& status);

// Installs show_store_failure as the store's handler for this session.
void install_store_failure_handler(Session& s);

}  // namespace kd
