// Upper-casing as the program knows it: only the letters a to z change.
#pragma once

#include <string>

namespace ferrix {

inline char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = UpperCase(c);
  return text;
}

}  // namespace ferrix
