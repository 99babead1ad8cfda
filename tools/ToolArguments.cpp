/*
 * Splits a subcommand's words into options and positionals according to a table of rules, then
 * answers lookups by long name. Parsing stops at the first fault and leaves its message in
 * `error`, with whatever was read before still in the result, so callers test `error` before
 * anything else. Checks that concern a value's meaning are left to the caller.
 */
#include "tools/ToolArguments.h"

#include <set>

namespace tools {

namespace {

const OptionRule* FindLong(std::span<const OptionRule> rules, const std::string& name) {
    for (const OptionRule& rule : rules) {
        if (name == rule.name) {
            return &rule;
        }
    }
    return nullptr;
}

// Rules without a short name hold '\0', which must not count as a match.
const OptionRule* FindShort(std::span<const OptionRule> rules, char name) {
    for (const OptionRule& rule : rules) {
        if (rule.shortName != '\0' && rule.shortName == name) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

bool ParsedArguments::Has(const std::string& name) const {
    for (const Option& option : options) {
        if (option.name == name) {
            return true;
        }
    }
    return false;
}

// The pointer refers into `options`, so it lasts only as long as this object and its unchanged
// list. An option given with an empty value yields an empty string, not null.
const std::string* ParsedArguments::Value(const std::string& name) const {
    for (const Option& option : options) {
        if (option.name == name) {
            return &option.value;
        }
    }
    return nullptr;
}

std::vector<std::string> ParsedArguments::Values(const std::string& name) const {
    std::vector<std::string> values;
    for (const Option& option : options) {
        if (option.name == name) {
            values.push_back(option.value);
        }
    }
    return values;
}

ParsedArguments ParseArguments(std::span<const std::string> arguments,
                               std::span<const OptionRule> rules) {
    ParsedArguments parsed;
    // Holds long names, so the short and the long form of one option count as the same option.
    std::set<std::string> given;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // A lone "-" and an empty word are positionals, as is everything after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            parsed.positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionRule* rule = nullptr;
        std::string shown; // the option as the user wrote it, for messages
        std::string value;
        bool hasInlineValue = false;
        if (word[1] == '-') {
            // Splits at the first '=', so a value may contain more of them. `--speed=full` has it
            // at index 7, which gives the name "speed" (5 characters from index 2) and the value
            // "full".
            const std::size_t equals = word.find('=');
            const std::string name =
                word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            shown = "--" + name;
            rule = FindLong(rules, name);
            if (equals != std::string::npos) {
                hasInlineValue = true;
                value = word.substr(equals + 1);
            }
        } else {
            shown = word.substr(0, 2);
            // Short options are not bundled and take no attached value: a longer word such as
            // `-hx` finds no rule, and the message shows it whole.
            rule = word.size() == 2 ? FindShort(rules, word[1]) : nullptr;
            if (word.size() != 2) {
                shown = word;
            }
        }
        if (rule == nullptr) {
            parsed.error = "unknown option '" + shown + "'";
            return parsed;
        }
        if (!rule->takesValue && hasInlineValue) {
            parsed.error = "option '" + shown + "' takes no value";
            return parsed;
        }
        if (rule->takesValue && !hasInlineValue) {
            if (i + 1 >= arguments.size()) {
                parsed.error = "option '" + shown + "' needs a value";
                return parsed;
            }
            // Takes the next word whatever it looks like, even one starting with '-', and moves
            // `i` past it. `--speed=` does not get here, since its inline value is present though
            // empty.
            value = arguments[++i];
        }
        if (!given.insert(rule->name).second && !rule->repeatable) {
            parsed.error = "option '--" + std::string(rule->name) + "' may be given only once";
            return parsed;
        }
        // Stored under the long name, so Has("help") also finds `-h`.
        parsed.options.push_back({rule->name, value});
    }
    return parsed;
}

} // namespace tools
