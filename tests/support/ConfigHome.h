// A configuration folder of a test's own (XDG_CONFIG_HOME), put back as it was
// afterwards.
#pragma once

#include "support/TempDir.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace vantile::test {

class ConfigHome {
public:
    ConfigHome() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
    }
    ~ConfigHome() {
        if (old_)
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_{"vantile-config"};
    std::optional<std::string> old_;
};

} // namespace vantile::test
