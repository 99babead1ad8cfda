// A lattice-capture subcommand's words, one a line, through its option parser with a table that
// has every kind of option (short and long, flags, values, repeatable). Nothing may crash, and an
// accepted line must hold only what the table allows.

#include "tools/ToolArguments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr tools::OptionRule Rules[] = {
    {"write", 'w', true, false},  {"duration", '\0', true, false}, {"unit", '\0', true, true},
    {"json", '\0', false, false}, {"help", 'h', false, true},
};

const tools::OptionRule* Find(const std::string& name) {
    for (const auto& rule : Rules) {
        if (name == rule.name) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }

    const tools::ParsedArguments parsed = tools::ParseArguments(words, Rules);
    if (!parsed.error.empty()) {
        return 0;
    }
    if (parsed.options.size() + parsed.positionals.size() > words.size()) {
        std::abort();
    }
    std::map<std::string, std::size_t> counts;
    for (const auto& option : parsed.options) {
        const tools::OptionRule* rule = Find(option.name);
        if (rule == nullptr || (!rule->takesValue && !option.value.empty())) {
            std::abort();
        }
        ++counts[option.name];
        // A value is a whole word or the part of one after '='.
        bool found = !rule->takesValue;
        for (const auto& word : words) {
            found = found || word == option.value ||
                    (word.size() > option.value.size() &&
                     word.compare(word.size() - option.value.size(), std::string::npos,
                                  option.value) == 0 &&
                     word[word.size() - option.value.size() - 1] == '=');
        }
        if (!found) {
            std::abort();
        }
    }
    for (const auto& [name, count] : counts) {
        const tools::OptionRule* rule = Find(name);
        if ((count > 1 && !rule->repeatable) || !parsed.Has(name) ||
            parsed.Values(name).size() != count) {
            std::abort();
        }
        if (!rule->repeatable && rule->takesValue &&
            (parsed.Value(name) == nullptr || *parsed.Value(name) != parsed.Values(name)[0])) {
            std::abort();
        }
    }
    return 0;
}
