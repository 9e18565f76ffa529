#pragma once
// Whether two names lead to one file: through a symbolic or a hard link too. An
// output that is its own input would destroy what it reads.

#include <string>
#include <sys/stat.h>

namespace lyr::cli {

inline bool SameFile(const std::string& one, const std::string& other)
{
    struct stat a {};
    struct stat b {};
    return ::stat(one.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace lyr::cli
