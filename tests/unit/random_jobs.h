// What the tests of random jobs share: drawing numbers and bytes, files
// read and written whole, a scratch directory, and a run of the program's
// own code in a child process, since a run ends the process as the program
// does.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "run/console.h"

namespace ferrix {

inline std::int64_t Pick(std::mt19937_64& random, std::int64_t low,
                         std::int64_t high) {
  return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

inline bool OneIn(std::mt19937_64& random, int n) {
  return Pick(random, 1, n) == 1;
}

inline std::vector<unsigned char> RandomBytes(std::mt19937_64& random,
                                              std::int64_t count) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word,
                std::min<std::size_t>(8, bytes.size() - i));
  }
  return bytes;
}

// The whole file; empty when it cannot be read.
inline std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  std::vector<unsigned char> data(static_cast<std::size_t>(file.tellg()));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
  return data;
}

inline std::string ReadText(const std::string& path) {
  std::vector<unsigned char> data = ReadAll(path);
  return {data.begin(), data.end()};
}

inline void WriteAll(const std::string& path,
                     const std::vector<unsigned char>& data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data.data()),
             static_cast<std::streamsize>(data.size()));
}

// A fresh directory, in memory where the host has it (the rescue's map is
// synced at every save), removed with what it holds when it goes.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm")
                                       : std::string("/tmp")) +
        "/ferrix-jobs-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    if (!path_.empty()) {
      std::string command = "rm -rf '" + path_ + "'";
      if (std::system(command.c_str()) != 0) std::perror(command.c_str());
    }
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Empty when no directory could be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `body` in a child process whose standard output goes to the file
// `printed`; the body ends the process as the program does. Returns the
// exit code, or 128 and the number of the signal that ended the child.
// A body that has not ended after `seconds` is ended by SIGALRM.
template <typename Body>
int RunInChild(const std::string& printed, unsigned seconds, Body body) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    alarm(seconds);
    int out = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, STDOUT_FILENO);
    close(out);
    body();
    _exit(127);  // the body must end the process itself
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Runs `body`, a job of the program's own that returns its exit code
// rather than ending the process, here, with standard output going to the
// file `printed` and standard error to nothing; returns what it returns.
inline int RunInProcess(const std::string& printed,
                        const std::function<int()>& body) {
  std::fflush(nullptr);
  int saved_out = dup(STDOUT_FILENO);
  int saved_err = dup(STDERR_FILENO);
  int out = open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  dup2(out, STDOUT_FILENO);
  close(out);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDERR_FILENO);
  close(null);
  int code = body();
  FlushConsole();
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  return code;
}

// The seed and number of jobs of a run of random jobs: `jobs` from seed 1,
// or as FERRIX_MODEL_SEED and FERRIX_MODEL_JOBS say.
struct JobSeeds {
  std::uint64_t first;
  std::uint64_t count;
};

inline JobSeeds SeedsFromEnvironment(std::uint64_t jobs) {
  auto value = [](const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0)
                                            : fallback;
  };
  return {value("FERRIX_MODEL_SEED", 1), value("FERRIX_MODEL_JOBS", jobs)};
}

}  // namespace ferrix
