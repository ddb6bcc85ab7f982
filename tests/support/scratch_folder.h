// A temporary folder of the test's own, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

class ScratchFolder {
public:
    // `pattern` names the folder in the temporary directory and ends in XXXXXX.
    explicit ScratchFolder(const char *pattern = "lumivell-test-XXXXXX");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Empty when the folder could not be made.
    const std::string &folder() const { return folder_; }
    std::string path(const std::string &name) const { return folder_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string folder_;
};
