/*
 * Checks prefixes in order and only prepends; nothing inside the path is rewritten.
 */
#include "platform/windows_long_path.h"

namespace ferrix {
namespace {

bool IsLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

std::u16string ExtendedPath(std::u16string_view full) {
  // Tested first because "\\?\" and "\\.\" also begin with two backslashes and would otherwise be
  // taken for a share.
  if (HasNameSpacePrefix(full)) return std::u16string(full);
  if (full.size() >= 3 && IsLetter(full[0]) && full[1] == u':' &&
      full[2] == u'\\') {
    return u"\\\\?\\" + std::u16string(full);
  }
  if (full.size() > 2 && full[0] == u'\\' && full[1] == u'\\') {
    return u"\\\\?\\UNC\\" + std::u16string(full.substr(2));
  }
  return std::u16string(full);
}

}  // namespace ferrix
