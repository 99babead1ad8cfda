#include "hw/trigger/TriggerFileReader.h"

bool TriggerFileReader::ReadLine(std::wstring& line) {
    if (!std::getline(in_, bytes_)) {
        return false;
    }
    if (!bytes_.empty() && bytes_.back() == '\r' && !in_.eof()) {
        bytes_.pop_back();
    }
    line.assign(bytes_.size(), L'\0');
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        line[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes_[i]));
    }
    return true;
}
