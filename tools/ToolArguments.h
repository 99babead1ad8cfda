#pragma once

// The command line of one lattice-capture subcommand, in the style of git and dumpcap: long
// options as `--name VALUE` or `--name=VALUE`, short ones as `-w FILE`, flags without a value,
// `--` ending the options, every other word a positional argument. An option holding one value
// may be given once (a repeat would silently drop the first); the repeatable ones (--unit) keep
// every value in order.

#include <span>
#include <string>
#include <vector>

namespace tools {

struct OptionRule {
    const char* name;        // long name without dashes
    char shortName = '\0';   // '\0': none
    bool takesValue = false; // false: a flag
    bool repeatable = false;
};

struct ParsedArguments {
    struct Option {
        std::string name; // long name
        std::string value;
    };
    std::vector<Option> options; // in the order given
    std::vector<std::string> positionals;
    // The first fault found ("unknown option '--x'", ...); empty when the line can be used.
    std::string error;

    bool Has(const std::string& name) const;
    // The value of a single-valued option; null when not given.
    const std::string* Value(const std::string& name) const;
    std::vector<std::string> Values(const std::string& name) const;
};

ParsedArguments ParseArguments(std::span<const std::string> arguments,
                               std::span<const OptionRule> rules);

} // namespace tools
