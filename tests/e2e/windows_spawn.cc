// Starts a program from a command line of wide characters, for the
// end-to-end suite under Wine, which makes the command line of a program it
// starts from bytes, and so never one that holds a character no bytes
// stand for, such as half of a surrogate pair:
//   windows_spawn PROGRAM ARGUMENT...
// runs PROGRAM with the arguments, each between double quotes, where
// "\uXXXX" stands for the UTF-16 unit XXXX, and ends with its exit code;
// 255 when it cannot be started.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Decoded(const wchar_t* text) {
  std::wstring decoded;
  while (*text != L'\0') {
    if (text[0] == L'\\' && text[1] == L'u' && std::wcslen(text) >= 6) {
      decoded += static_cast<wchar_t>(
          std::wcstoul(std::wstring(text + 2, 4).c_str(), nullptr, 16));
      text += 6;
    } else {
      decoded += *text++;
    }
  }
  return decoded;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return 255;
  std::wstring line;
  for (int i = 1; i < count; ++i) {
    line += (i > 1 ? L" \"" : L"\"") + Decoded(arguments[i]) + L"\"";
  }
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &start, &process)) {
    return 255;
  }
  DWORD code = 255;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
