#include "support/FormattingTable.h"

#include <fstream>
#include <sstream>

namespace linemender::testing {
namespace {

std::wstring Wide(const std::string& utf8) {
    std::wstring text;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        unsigned long code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
        text.push_back(static_cast<wchar_t>(code));  // the table holds no character beyond the BMP
        i += static_cast<std::size_t>(extra) + 1;
    }
    return text;
}

std::wstring WithNul(std::wstring text) {
    const std::wstring marker = L"<NUL>";
    for (std::size_t at = text.find(marker); at != std::wstring::npos; at = text.find(marker, at + 1)) {
        text.replace(at, marker.size(), 1, L'\0');
    }
    return text;
}

}  // namespace

std::vector<FormattingCase> InstallerFormattingCases() {
    std::vector<FormattingCase> cases;
    std::ifstream in(LINEMENDER_FORMATTING_TABLE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        std::string name, kind, text, expected;
        std::getline(fields, name, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, text, '\t');
        std::getline(fields, expected, '\t');
        cases.push_back({name, kind, Wide(text), WithNul(Wide(expected))});
    }
    return cases;
}

void SetFormattingTableProperties(MSIHANDLE session) {
    const wchar_t* const properties[][2] = {
        {L"PORT", L"8080"},   {L"PTR", L"DBPASS"},       {L"DBPASS", L"S3cr3t"}, {L"DEEP", L"PTR"},
        {L"SUFFIX", L"PASS"}, {L"BRACKETED", L"[PORT]"}, {L"OPEN", L"["},
    };
    for (const auto& property : properties) standin::SetProperty(session, property[0], property[1]);
    standin::SetEnvironmentValue(L"QZ_FORMAT_ENV", L"fromenv");
}

}  // namespace linemender::testing
