#pragma once

#include "TmkTypes.h"

#include <string>
#include <vector>

namespace tmk::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir
{
public:
    explicit TempDir(const std::string& tag = "tmk");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult
{
    int exitCode = -1; // -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs a program directly (argument vector) and collects both output streams.
RunResult run(const std::vector<std::string>& argv, const std::string& workingDirectory = {});

std::string samplesDir();
std::string sampleVideo(const std::string& name); // name without extension
std::string sampleHash(const std::string& name);

std::string readFile(const std::string& path);
void writeText(const std::string& path, const std::string& text);
void writeScript(const std::string& path, const std::string& body); // executable /bin/sh script
std::vector<std::string> filesIn(const std::string& dir);
std::vector<std::string> lines(const std::string& text);

} // namespace tmk::test
