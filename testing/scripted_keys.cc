/*
 * Plays a queued script of keys, pauses and checks back to the code under test as its wait_key
 * calls. Each wait consumes steps from the front: checks run and are dropped, keys are returned,
 * and pauses advance the shared FakeTime by as much of themselves as the wait's timeout allows. On
 * an empty script a waiting call throws ScriptExhausted with the screen last presented, while
 * polls report no key until too many come in a row.
 */
#include "testing/scripted_keys.h"

#include <algorithm>

#include "platform/terminal/cp437.h"
#include "platform/terminal/keys.h"
#include "testing/screen_picture.h"

namespace kd::testing {
namespace {

// Polls of an empty script in a row before the code is taken to be stuck in a loop.
constexpr int kMaxIdlePolls = 10000;

// Decodes one UTF-8 character at `i`, advancing `i`; U+FFFD for a malformed one.
char32_t next_utf8(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  int extra = 0;
  char32_t cp = 0;
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    cp = b & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // A truncated sequence leaves i at the offending byte, so that byte is read again as the next
    // character.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

}  // namespace

void ScriptedKeys::keys(std::initializer_list<int> codes) {
  for (int c : codes) key(c);
}

void ScriptedKeys::text(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = next_utf8(utf8, i);
    const auto byte = unicode_to_cp437(cp);
    // Characters before the unmapped one stay queued.
    if (!byte) throw std::invalid_argument("ScriptedKeys::text: not in code page 437");
    key(*byte);
  }
}

void ScriptedKeys::exhausted(std::string_view how) const {
  std::string msg = "the key script ran out while the code ";
  msg += how;
  if (display_ != nullptr) {
    msg += "; the screen at that wait:\n" + dump(display_->last());
  }
  throw ScriptExhausted(msg);
}

int ScriptedKeys::wait_key(std::chrono::milliseconds timeout) {
  using std::chrono::milliseconds;
  ++waits_;
  if (timeout.count() < 0) ++untimed_waits_;
  if (timeout.count() == 0) ++polls_;
  for (;;) {
    if (steps_.empty()) {
      if (timeout.count() != 0) exhausted("waits for a key");
      // Only polls get here; consuming any step resets idle_polls_, so only an unbroken run of
      // polls on an empty script throws.
      if (++idle_polls_ > kMaxIdlePolls) exhausted("keeps polling for a key");
      return key::kNone;
    }
    idle_polls_ = 0;
    Step& step = steps_.front();
    if (const int* code = std::get_if<int>(&step)) {
      const int k = *code;
      steps_.pop_front();
      return k;
    }
    if (auto* fn = std::get_if<std::function<void()>>(&step)) {
      // The check is moved out and popped before it runs, so a check that queues more steps or
      // throws finds itself already gone.
      const std::function<void()> check = std::move(*fn);
      steps_.pop_front();
      check();
      continue;
    }
    Pause& p = std::get<Pause>(step);
    if (timeout.count() < 0) {
      time_.advance(p.left);
      steps_.pop_front();
      continue;
    }
    // Example: a 300 ms pause under a 100 ms timeout advances 100 ms, leaves 200 ms and reports no
    // key; a poll takes 1 ms of it at a time.
    const milliseconds slice = std::min(p.left, timeout.count() == 0 ? milliseconds(1) : timeout);
    time_.advance(slice);
    p.left -= slice;
    if (p.left.count() <= 0) steps_.pop_front();
    // A poll returns after its slice whether or not the pause ended; a timed wait returns only
    // once the slice has used up its timeout.
    if (slice == timeout || timeout.count() == 0) return key::kNone;
    // The pause ended before the timeout: the wait goes on for the rest of it.
    timeout -= slice;
  }
}

}  // namespace kd::testing
