// Runs many programs from one start under Wine, whose starts from the host
// are slow; the end-to-end suite batches its runs through it:
//   windows_runs LIST
// LIST is a UTF-8 file of lines "TAG<tab>COMMAND LINE". Each command line,
// in which "\uXXXX" stands for the UTF-16 unit XXXX, is started in turn
// with standard input empty, standard output into TAG.out and standard
// error into TAG.err, and its exit code is written to TAG.code. Ends with
// 255 when the list cannot be read or a file not made, else 0.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring Wide(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), size);
  return wide;
}

std::wstring Decoded(const std::wstring& text) {
  std::wstring decoded;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, L"\\u") == 0 && i + 6 <= text.size()) {
      decoded += static_cast<wchar_t>(
          std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      i += 6;
    } else {
      decoded += text[i++];
    }
  }
  return decoded;
}

HANDLE Create(const std::wstring& name) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs one command line; false when a file could not be made.
bool RunOne(const std::wstring& tag, std::wstring line) {
  HANDLE out = Create(tag + L".out");
  HANDLE err = Create(tag + L".err");
  HANDLE in = Create(tag + L".in");
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ||
      in == INVALID_HANDLE_VALUE) {
    return false;
  }
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION process;
  DWORD code = 255;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &start, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  DeleteFileW((tag + L".in").c_str());
  FILE* file = _wfopen((tag + L".code").c_str(), L"w");
  if (file == nullptr) return false;
  std::fprintf(file, "%lu\n", code);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 255;
  FILE* list = std::fopen(argv[1], "rb");
  if (list == nullptr) return 255;
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, list)) > 0) {
    text.append(buffer, got);
  }
  std::fclose(list);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    if (!RunOne(Wide(line.substr(0, tab)),
                Decoded(Wide(line.substr(tab + 1))))) {
      return 255;
    }
  }
  return 0;
}
