#include "platform/windows_path.h"

#include <cstdio>
#include <string_view>

namespace quvo::platform {
namespace {

// Characters that no Windows path holds; cmd.exe would take each for its own syntax.
constexpr std::string_view kNeverInPaths = "\"<>|*?";
constexpr std::string_view kVerbatimPrefix = "\\\\?\\";

constexpr std::u16string_view kVerbatim = u"\\\\?\\";
constexpr std::u16string_view kVerbatimShare = u"\\\\?\\UNC\\";
constexpr std::u16string_view kDevice = u"\\\\.\\";
constexpr std::u16string_view kShare = u"\\\\";

// `substr` clamps the count, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string unholdable_character(const std::string& name) {
    // A ? belongs only to a leading \\?\, which the user may give.
    const std::size_t from = name.rfind(kVerbatimPrefix, 0) == 0 ? kVerbatimPrefix.size() : 0;
    for (std::size_t at = from; at < name.size(); ++at) {
        // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and pass
        // for control characters.
        const auto c = static_cast<unsigned char>(name[at]);
        if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c));
            return std::string("the name holds the control character ") + code +
                   ", which no Windows path can hold";
        }
        if (kNeverInPaths.find(static_cast<char>(c)) != std::string_view::npos) {
            return std::string("the name holds '") + static_cast<char>(c) +
                   "', which no Windows path can hold";
        }
    }
    return {};
}

std::u16string verbatim_form(const std::u16string& full) {
    if (starts_with(full, kVerbatim) || starts_with(full, kDevice)) {
        // Both prefixes are four characters long, so one cut serves both: \\.\COM1 becomes
        // \\?\COM1. This test must precede the share test, since these prefixes also start with
        // two backslashes.
        return std::u16string(kVerbatim) + full.substr(kVerbatim.size());
    }
    if (starts_with(full, kShare)) {
        return std::u16string(kVerbatimShare) + full.substr(kShare.size());
    }
    return std::u16string(kVerbatim) + full;
}

std::u16string plain_form(const std::u16string& path) {
    if (starts_with(path, kVerbatimShare)) {
        return std::u16string(kShare) + path.substr(kVerbatimShare.size());
    }
    const std::size_t drive_colon = kVerbatim.size() + 1;
    if (starts_with(path, kVerbatim) && path.size() > drive_colon && path[drive_colon] == u':') {
        return path.substr(kVerbatim.size());
    }
    return path;
}

}  // namespace quvo::platform
