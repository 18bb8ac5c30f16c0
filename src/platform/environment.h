#pragma once
// Environment variables, injectable so tests never touch the real ones.

#include <map>
#include <optional>
#include <string>

namespace adr {

class Environment {
  public:
    virtual ~Environment() = default;
    // nullopt when the variable is not set.
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    // The value, or fallback when unset or empty.
    std::string getOr(const std::string& name, const std::string& fallback) const;
};

// The process environment.
class ProcessEnvironment : public Environment {
  public:
    std::optional<std::string> get(const std::string& name) const override;
};

// A fixed map, for tests and for settings handed over explicitly.
class MapEnvironment : public Environment {
  public:
    MapEnvironment() = default;
    explicit MapEnvironment(std::map<std::string, std::string> values)
        : values_(std::move(values)) {}
    std::optional<std::string> get(const std::string& name) const override;
    void set(const std::string& name, std::string value) { values_[name] = std::move(value); }
    void unset(const std::string& name) { values_.erase(name); }

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace adr
