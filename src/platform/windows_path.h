// Windows path rules as plain text, with no call to the system, so that they hold, and are
// checked, on every platform: the characters no Windows path holds, the \\?\ form of a
// full path and the plain form that programs knowing no \\?\ (cmd.exe) take.
#pragma once

#include <string>

namespace quvo::platform {

// Why the UTF-8 `name` can be no Windows path: the first character that no path holds
// (", <, >, |, *, ? but in a leading \\?\, or a control character), named; empty when
// there is none.
std::string unholdable_character(const std::string& name);

// The \\?\ form of a full path: a drive path gets the prefix, a share path (\\server\...)
// becomes \\?\UNC\server\..., a device path (\\.\...) changes its prefix only, and a
// path in the \\?\ form already stays as it is.
std::u16string verbatim_form(const std::u16string& full);

// A \\?\ path of a drive or a share without the prefix (C:\..., \\server\...); any other
// path as it is.
std::u16string plain_form(const std::u16string& path);

}  // namespace quvo::platform
