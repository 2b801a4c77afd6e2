// A named-pipe server for the end-to-end suite under Wine:
//   windows_pipe_server NAME FILE
// creates the pipe \\.\pipe\NAME, prints "ready" once a client can
// connect, writes every byte the client sends into FILE and ends with 0
// when the client closes the pipe; 1 on any failure.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  std::string name = std::string("\\\\.\\pipe\\") + argv[1];
  HANDLE pipe =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  if (!ConnectNamedPipe(pipe, nullptr) &&
      GetLastError() != ERROR_PIPE_CONNECTED) {
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  char buffer[4096];
  DWORD done = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &done, nullptr)) {
    std::fwrite(buffer, 1, done, out);
  }
  bool closed = GetLastError() == ERROR_BROKEN_PIPE;
  return std::fclose(out) == 0 && closed ? 0 : 1;
}
