/*
 * Turns the text tables under /proc into byte counts for process and system commit. Each query
 * first consults the override under its mutex, then reads its file whole and hands the text to a
 * parser that touches no shared state. A missing or unreadable field makes the result nullopt
 * rather than zero. In sanitizer builds the process figure is also reduced by the shadow
 * reservation.
 */
#include "platform/MemoryStatus.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex overrideMutex; // guards currentOverride
std::optional<MemoryStatusOverride> currentOverride;

std::optional<std::string> ReadFile(const char* path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    // Reads to end of stream instead of asking for a size, since /proc files report a length of
    // zero.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after "name:" in a /proc table, in the table's unit (kB for sizes).
std::optional<std::uint64_t> Field(std::string_view text, std::string_view name) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a newline ends at the end of the text; pos then moves past it and
        // the loop stops.
        const auto end = std::min(text.find('\n', pos), text.size());
        const auto line = text.substr(pos, end - pos);
        // The colon must follow the name directly, so a longer field name that merely starts with
        // it does not match.
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            line[name.size()] == ':') {
            auto digits = line.substr(name.size() + 1);
            const auto first = digits.find_first_not_of(" \t");
            if (first == std::string_view::npos) {
                return std::nullopt;
            }
            digits.remove_prefix(first);
            std::uint64_t value = 0;
            const auto [ptr, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // Parsing stops at the first non-digit, so "  2048 kB" gives 2048. No digits, or a
            // number beyond 64 bits, gives nullopt.
            if (ec != std::errc()) {
                return std::nullopt;
            }
            return value;
        }
        pos = end + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Kilobytes(std::string_view text, std::string_view name) {
    const auto value = Field(text, name);
    return value ? std::optional<std::uint64_t>(*value * 1024) : std::nullopt;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LATTICE_SANITIZER_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LATTICE_SANITIZER_SHADOW 1
#endif
#endif

#ifdef LATTICE_SANITIZER_SHADOW
// Bytes of the private writable mappings of /proc/self/smaps made without a commit charge
// (VmFlags "nr"): VmData counts them although nothing is committed.
std::uint64_t ReservedWithoutCommit(std::string_view smaps) {
    std::uint64_t total = 0;
    std::uint64_t size = 0;
    std::size_t pos = 0;
    while (pos < smaps.size()) {
        const auto end = std::min(smaps.find('\n', pos), smaps.size());
        const auto line = smaps.substr(pos, end - pos);
        if (line.starts_with("Size:")) {
            // Size comes before VmFlags within a mapping, so the value is kept until that
            // mapping's flags are reached.
            size = Kilobytes(line, "Size").value_or(0);
        } else if (line.starts_with("VmFlags:")) {
            // Matches whole two-letter flags only: a space before and a space or the line end
            // after. Looking at the character before is within bounds because the line starts with
            // "VmFlags:".
            const auto has = [&](std::string_view flag) {
                for (std::size_t at = line.find(flag); at != std::string_view::npos;
                     at = line.find(flag, at + 1)) {
                    if (line[at - 1] == ' ' &&
                        (at + flag.size() == line.size() || line[at + flag.size()] == ' ')) {
                        return true;
                    }
                }
                return false;
            };
            // Shared mappings and grow-down stacks are left out because VmData does not count
            // them, and subtracting them would take off too much.
            if (has("nr") && has("wr") && !has("sh") && !has("gd")) {
                total += size;
            }
        }
        pos = end + 1;
    }
    return total;
}
#endif

} // namespace

std::optional<std::uint64_t> ParseProcessCommittedBytes(std::string_view status) {
    const auto data = Kilobytes(status, "VmData");
    const auto stack = Kilobytes(status, "VmStk");
    if (!data || !stack) {
        return std::nullopt;
    }
    return *data + *stack;
}

std::optional<SystemCommit> ParseSystemCommit(std::string_view meminfo, bool strictOvercommit) {
    if (strictOvercommit) {
        const auto limit = Kilobytes(meminfo, "CommitLimit");
        const auto committed = Kilobytes(meminfo, "Committed_AS");
        if (!limit || !committed || *limit == 0) {
            return std::nullopt;
        }
        // Committed_AS can exceed the limit, and the unsigned difference would then wrap. A limit
        // of 100 with 120 committed gives 0 available.
        return SystemCommit{*limit, *committed < *limit ? *limit - *committed : 0};
    }
    const auto memTotal = Kilobytes(meminfo, "MemTotal");
    const auto memAvailable = Kilobytes(meminfo, "MemAvailable");
    const auto swapTotal = Kilobytes(meminfo, "SwapTotal");
    const auto swapFree = Kilobytes(meminfo, "SwapFree");
    if (!memTotal || !memAvailable || !swapTotal || !swapFree || *memTotal + *swapTotal == 0) {
        return std::nullopt;
    }
    const auto total = *memTotal + *swapTotal;
    // Capped so that the available figure never exceeds the total.
    return SystemCommit{total, std::min(total, *memAvailable + *swapFree)};
}

std::optional<std::uint64_t> QueryProcessCommittedBytes() {
    {
        // The override runs with the mutex held, so it must not call SetMemoryStatusOverride or
        // either query, which would lock it again.
        std::lock_guard lock(overrideMutex);
        if (currentOverride && currentOverride->processCommittedBytes) {
            return currentOverride->processCommittedBytes();
        }
    }
    const auto status = ReadFile("/proc/self/status");
    auto committed = status ? ParseProcessCommittedBytes(*status) : std::nullopt;
#ifdef LATTICE_SANITIZER_SHADOW
    // The sanitizer reserves its shadow memory (terabytes) at start-up without committing it.
    static const std::uint64_t shadow = [] {
        // Measured once, on the first call that gets here, and reused afterwards; an unreadable
        // smaps counts as no shadow.
        const auto smaps = ReadFile("/proc/self/smaps");
        return smaps ? ReservedWithoutCommit(*smaps) : 0;
    }();
    if (committed) {
        // Clamped at zero, since the shadow figure is from an earlier moment and the subtraction
        // is unsigned.
        committed = *committed > shadow ? *committed - shadow : 0;
    }
#endif
    return committed;
}

std::optional<SystemCommit> QuerySystemCommit() {
    {
        std::lock_guard lock(overrideMutex);
        if (currentOverride && currentOverride->systemCommit) {
            return currentOverride->systemCommit();
        }
    }
    const auto meminfo = ReadFile("/proc/meminfo");
    if (!meminfo) {
        return std::nullopt;
    }
    const auto mode = ReadFile("/proc/sys/vm/overcommit_memory");
    // A mode file that is missing or empty counts as not strict, so the RAM and swap figures are
    // used.
    const bool strict = mode && !mode->empty() && (*mode)[0] == '2';
    return ParseSystemCommit(*meminfo, strict);
}

void SetMemoryStatusOverride(std::optional<MemoryStatusOverride> replacement) {
    std::lock_guard lock(overrideMutex);
    currentOverride = std::move(replacement);
}

} // namespace platform
