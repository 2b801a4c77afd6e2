// Windows opens a path of MAX_PATH (260) characters or more only in its
// extended form, "\\?\" and the full path, in which the system no longer
// reads '/', "." and ".." for the user. A long name is made whole first by
// the system (GetFullPathNameW), then given that form here. Plain code, so
// that every build can test it.
#pragma once

#include <string>
#include <string_view>

namespace ferrix {

// Paths shorter than this open as they are.
inline constexpr std::size_t kLongPath = 260;

// True when `name` asks for one of the system's own name spaces, "\\?\" or
// "\\.\", and is taken as it is. For the program's bytes and wide
// characters alike.
template <typename Char>
bool HasNameSpacePrefix(std::basic_string_view<Char> name) {
  return name.size() >= 4 && name[0] == Char('\\') && name[1] == Char('\\') &&
         (name[2] == Char('?') || name[2] == Char('.')) &&
         name[3] == Char('\\');
}

// The extended form of the full path `full`, as the system made it whole:
// "X:\..." becomes "\\?\X:\...", a share "\\HOST\SHARE\..." becomes
// "\\?\UNC\HOST\SHARE\...". Any other path has no such form and stays.
std::u16string ExtendedPath(std::u16string_view full);

}  // namespace ferrix
