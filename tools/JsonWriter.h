#pragma once

// A small streaming JSON writer for the tool's --json output: objects, arrays, strings escaped
// for any input (quotes, backslashes and control characters escaped; bytes that are not valid
// UTF-8, such as those of a file name, written as U+FFFD), unsigned integers and finite
// doubles (others as null). The caller pairs Begin and End; commas are placed here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the object being written.
    void Key(std::string_view name);
    void String(std::string_view text);
    void Number(std::uint64_t value);
    void Number(double value);
    void Bool(bool value);

    const std::string& Text() const { return out_; }

    static std::string Quote(std::string_view text);

private:
    void BeforeValue();

    std::string out_;
    std::vector<bool> hasMembers_; // per open container
    bool afterKey_ = false;
};

} // namespace tools
