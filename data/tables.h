#pragma once

#include <string_view>
#include <vector>

#include "platform/record_store/record_store.h"

// The address book's files: two tables and five indexes, all by bare name in the
// current folder, with the key expressions each index is built on.
namespace kd {

inline constexpr std::string_view kAddressTable = "KD_DATA.DAT";  // work area B
inline constexpr std::string_view kKeywordTable = "KD_KEY.DAT";   // work area A

inline constexpr std::string_view kLastNameIndex = "KD_LNAME.NTX";
inline constexpr std::string_view kFirstNameIndex = "KD_FNAME.NTX";
inline constexpr std::string_view kCompanyIndex = "KD_CNAME.NTX";
inline constexpr std::string_view kLinkIndex = "KD_COMM.NTX";
inline constexpr std::string_view kKeywordIndex = "KD_KEY.NTX";

inline constexpr std::string_view kLastNameKey = "UPPER(LASTNAME)+FIRSTNAME";
inline constexpr std::string_view kFirstNameKey = "UPPER(FIRSTNAME)+LASTNAME";
inline constexpr std::string_view kCompanyKey = "UPPER(COMPANY)+LASTNAME+FIRSTNAME";
// The company key of the rebuild that ends an edit reached through a name search.
inline constexpr std::string_view kCompanyOnlyKey = "UPPER(COMPANY)";
inline constexpr std::string_view kLinkKey = "COMMON";
inline constexpr std::string_view kKeywordKey = "UPPER(KEYWORD)+NAME";

// The pick list's row: the keyword, a vertical bar (179), a blank, the display name.
inline constexpr std::string_view kPickRowExpression = "keyword+CHR(179)+' '+NAME";

// The fields with which a missing table is created, in table order.
const std::vector<FieldInfo>& default_address_fields();
const std::vector<FieldInfo>& default_keyword_fields();

// Creates whichever of the two tables is missing in the store's folder, empty, with the
// default fields. Leaves existing tables alone.
void create_missing_tables(RecordStore& store);

}  // namespace kd
