#include "support/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/RedirectionGuard.h"
#include "session/SessionLogger.h"
#include "support/KitTables.h"

namespace linemender::fuzz {

void Finding(std::string_view property, const std::string& detail) {
    std::fprintf(stderr, "\n==== FINDING: %.*s\n", static_cast<int>(property.size()), property.data());
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string Shown(std::wstring_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (const wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if (unit >= 0x20 && unit < 0x7F && c != L'"' && c != L'\\') {
            shown.push_back(static_cast<char>(unit));
        } else if (c == L'"' || c == L'\\') {
            shown.push_back('\\');
            shown.push_back(static_cast<char>(unit));
        } else {
            shown += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) shown.push_back(hex[(unit >> shift) & 0xF]);
        }
    }
    return shown + "\"";
}

std::string Shown(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown.push_back(c);
        } else {
            shown += "\\x";
            shown.push_back(hex[byte >> 4]);
            shown.push_back(hex[byte & 0xF]);
        }
    }
    return shown + "\"";
}

std::wstring WideFrom(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0xFF && i + 2 < bytes.size()) {
            const auto high = static_cast<unsigned char>(bytes[i + 1]);
            const auto low = static_cast<unsigned char>(bytes[i + 2]);
            text.push_back(static_cast<wchar_t>((high << 8) | low));
            i += 2;
        } else {
            text.push_back(static_cast<wchar_t>(byte));
        }
    }
    return text;
}

std::wstring UnitsFrom(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<wchar_t>(low | (high << 8)));
    }
    return text;
}

std::wstring Input::Word(const std::vector<std::wstring>& words, std::size_t maxOtherBytes) {
    const std::size_t choices = words.size() + (maxOtherBytes > 0 ? 1 : 0);
    const auto index = provider_.ConsumeIntegralInRange<std::size_t>(0, choices - 1);
    if (index < words.size()) return words[index];
    return Text(maxOtherBytes);
}

Lines::Lines(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        Line line;
        std::size_t field = start;
        bool first = true;
        while (field <= end) {
            std::size_t tab = text.find('\t', field);
            if (tab == std::string_view::npos || tab > end) tab = end;
            std::string piece(text.substr(field, tab - field));
            if (first) {
                line.kind = std::move(piece);
                first = false;
            } else {
                line.fields.push_back(std::move(piece));
            }
            field = tab + 1;
        }
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

std::optional<std::int32_t> Lines::Line::Number(std::size_t index) const {
    const std::string text = Bytes(index);
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;  // beyond: the edge value
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<std::int32_t>(value);
}

standin::FieldValue Lines::Line::Field(std::size_t index, bool integer) const {
    if (IsNull(index)) return std::monostate{};
    if (!integer) return Text(index);
    const std::optional<std::int32_t> number = Number(index);
    if (!number) return std::monostate{};
    return static_cast<int>(*number);
}

Scratch& Scratch::Instance() {
    static Scratch scratch;
    return scratch;
}

Scratch::Scratch() {
    // A memory-backed folder where there is one: every input writes its files anew.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "linemender-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Finding("the fuzz target could not make its private folder");
    root_ = pattern;
}

Scratch::~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void Scratch::Reset() {
    ReleaseRedirectionLookup();
    standin::ResetPlatform();
    SessionLogger::Instance().OnLoadNotification();
    std::error_code ignored;
    for (const char* drive : {"c", "z"}) {
        std::filesystem::remove_all(root_ / drive, ignored);
        std::filesystem::create_directories(root_ / drive);
    }
    standin::MapDrive(L'C', root_ / "c");
    standin::MapDrive(L'Z', root_ / "z");
}

void Scratch::Write(const std::wstring& windowsPath, std::string_view bytes) const {
    const std::filesystem::path path = standin::HostPath(windowsPath);
    if (path.empty()) Finding("the fuzz target named a path the stand-in does not map", Shown(windowsPath));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Scratch::TryWrite(const std::wstring& windowsPath, std::string_view bytes) const {
    const std::filesystem::path path = standin::HostPath(windowsPath);
    if (path.empty() || TreeName(windowsPath).rfind("..", 0) == 0) return false;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error || std::filesystem::is_directory(path, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::optional<std::string> Scratch::Read(const std::wstring& windowsPath) const {
    const std::filesystem::path path = standin::HostPath(windowsPath);
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Scratch::Tree Scratch::Files() const {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        tree[std::filesystem::relative(entry.path(), root_).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

std::string Scratch::TreeName(const std::wstring& windowsPath) const {
    const std::filesystem::path path = standin::HostPath(windowsPath);
    if (path.empty()) return {};
    return std::filesystem::path(path).lexically_relative(root_).generic_string();
}

void EnableDebugLog() {
    standin::AddGlobalAtom(L"QZ_DebugLog");
}

MSIHANDLE DeferredSession(const std::wstring& customActionData) {
    const MSIHANDLE session = standin::CreateSession();
    standin::SetProperty(session, L"CustomActionData", customActionData);
    standin::SetDeferred(session, true);
    return session;
}

void AddUpdateTables(MSIHANDLE session) {
    testing::AddKitTables(session);
}

std::wstring ScheduledData(MSIHANDLE session, const std::wstring& action) {
    for (const standin::ScheduledAction& scheduled : standin::ScheduledActions(session)) {
        if (scheduled.name == action) return scheduled.data;
    }
    return {};
}

}  // namespace linemender::fuzz
