#include "text/TextFileCodec.h"

#include <algorithm>

#include "platform/CodePages.h"
#include "platform/winapi.h"
#include "text/Utf8Escapes.h"

namespace linemender {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// File sizes are 32-bit: a file of 4 GiB or more is outside the codec's range.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFEu;

// Units turned into bytes at a time when writing; no encoding gives one more than three bytes.
constexpr std::size_t kWriteUnits = kFilePieceBytes / 4;

bool IsKnownEncoding(TextEncoding encoding) {
    return encoding >= TextEncoding::Ansi && encoding <= TextEncoding::Utf16Be;
}

bool IsUtf16Le(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16LeBom || encoding == TextEncoding::Utf16Le;
}
bool IsUtf16Be(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16BeBom || encoding == TextEncoding::Utf16Be;
}
bool IsUtf16(TextEncoding encoding) {
    return IsUtf16Le(encoding) || IsUtf16Be(encoding);
}
bool IsUtf8(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8Bom || encoding == TextEncoding::Utf8;
}

std::string_view MarkOf(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8Bom:
            return kUtf8Mark;
        case TextEncoding::Utf16LeBom:
            return kUtf16LeMark;
        case TextEncoding::Utf16BeBom:
            return kUtf16BeMark;
        default:
            return {};
    }
}

unsigned char ByteAt(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
}

bool PassesUnicodeTest(std::string_view sample, int test) {
    int tests = test;
    return IsTextUnicode(sample.data(), static_cast<int>(sample.size()), &tests) != 0;
}

// What a file's first bytes say: a mark, or UTF-16 by the tests of its sample. Any other file is
// told apart (UTF-8 or ANSI) only by all its bytes, and this answers TextEncoding::NotSet for it.
TextEncoding ClassifyStart(std::string_view bytes) {
    if (StartsWith(bytes, kUtf16BeMark)) return TextEncoding::Utf16BeBom;
    if (StartsWith(bytes, kUtf16LeMark)) return TextEncoding::Utf16LeBom;
    if (StartsWith(bytes, kUtf8Mark)) return TextEncoding::Utf8Bom;
    const std::string_view sample = bytes.substr(0, kEncodingSampleSize);
    if (sample.size() >= 2 && sample[0] != 0 && sample[1] == 0 && PassesUnicodeTest(sample, IS_TEXT_UNICODE_STATISTICS))
        return TextEncoding::Utf16Le;
    if (sample.size() >= 2 && sample[0] == 0 && sample[1] != 0 && PassesUnicodeTest(sample, IS_TEXT_UNICODE_NULL_BYTES))
        return TextEncoding::Utf16Be;
    return TextEncoding::NotSet;
}

// Appends the units of whole byte pairs; answers how many bytes it used.
std::size_t DecodeUtf16(std::string_view bytes, bool bigEndian, std::wstring& text) {
    const std::size_t pairs = bytes.size() / 2;
    const std::size_t start = text.size();
    text.resize(start + pairs);
    wchar_t* const out = text.data() + start;
    for (std::size_t i = 0; i < pairs; ++i) {
        const unsigned first = ByteAt(bytes, 2 * i);
        const unsigned second = ByteAt(bytes, 2 * i + 1);
        out[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : first | (second << 8));
    }
    return pairs * 2;
}

void EncodeUtf16(std::wstring_view text, bool bigEndian, std::string& bytes) {
    const std::size_t start = bytes.size();
    bytes.resize(start + text.size() * 2);
    char* const out = bytes.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint16_t>(text[i]);
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        out[2 * i] = bigEndian ? high : low;
        out[2 * i + 1] = bigEndian ? low : high;
    }
}

bool IsAsciiText(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t unit) { return static_cast<std::uint32_t>(unit) < 0x80; });
}

// ANSI text of bytes beyond ASCII: one conversion, then the check that it gives the bytes back,
// which a double-byte code page, or one with unmapped bytes, does not always do.
bool DecodeAnsiExactly(std::string_view bytes, std::wstring& text) {
    text.clear();
    text.reserve(TextCapacityFor(bytes.size()));
    return DecodeCodePage(CP_ACP, bytes, text) && AnsiGivesBack(text, bytes);
}

// Turns the bytes of one file, as they arrive, into its text and its encoding. A file without a
// mark that is not UTF-16 is decoded as UTF-8 while its bytes tell whether it is: all ASCII (its
// text in ANSI too), valid UTF-8 with a byte beyond ASCII, or ANSI, whose text is then made again
// from its bytes.
class TextDecoder {
public:
    TextDecoder(TargetFile& file, std::wstring& text) : file_(file), text_(text) {}

    // The first piece: a file's encoding starts to show there. size is the whole file's.
    void Begin(std::string_view first, std::size_t size) {
        encoding_ = ClassifyStart(first);
        judged_ = encoding_ != TextEncoding::NotSet;
        const std::size_t mark = MarkOf(encoding_).size();
        text_.clear();
        text_.reserve(TextCapacityFor(IsUtf16(encoding_) ? size / 2 : size));
        Add(first.substr(std::min(mark, first.size())));
    }

    void Add(std::string_view piece) {
        if (pending_.empty()) {
            Decode(piece, false);
            return;
        }
        pending_.append(piece);
        const std::string joined = std::move(pending_);
        pending_.clear();
        Decode(joined, false);
    }

    // After the last piece. wholeFile: the file's bytes when they came in one piece, for ANSI to
    // decode again; empty when its pieces are gone, which the text then gives back.
    bool Finish(std::string_view wholeFile) {
        const std::string rest = std::move(pending_);
        pending_.clear();
        Decode(rest, true);
        if (IsUtf16(encoding_)) return FinishUtf16(wholeFile);
        if (judged_) {
            file_.Encoding = encoding_;
            return true;
        }
        // All ASCII reads the same in any ANSI code page; valid UTF-8 has been decoded as such.
        if (!findings_.NonAscii || (!findings_.Stray && !findings_.Zero)) {
            file_.Encoding = findings_.NonAscii ? TextEncoding::Utf8 : TextEncoding::Ansi;
            return true;
        }
        return ReadAsAnsi(wholeFile);
    }

private:
    void Decode(std::string_view bytes, bool last) {
        std::size_t used = bytes.size();
        if (IsUtf16(encoding_)) {
            used = DecodeUtf16(bytes, IsUtf16Be(encoding_), text_);
        } else {
            used = DecodeUtf8Piece(bytes, last, text_, findings_);
        }
        pending_.assign(bytes.substr(used));
    }

    // An odd last byte stays aside for a file with a mark; one without is kept as ANSI.
    bool FinishUtf16(std::string_view wholeFile) {
        file_.Encoding = encoding_;
        if (pending_.empty()) return true;
        if (!MarkOf(encoding_).empty()) {
            file_.UndecodedTail = pending_;
            return true;
        }
        return ReadAsAnsi(wholeFile);
    }

    // The file's bytes once more, from what was read whole or from the text made of its pieces
    // (every byte of which it carries), decoded as ANSI.
    bool ReadAsAnsi(std::string_view wholeFile) {
        file_.Encoding = TextEncoding::Ansi;
        std::string rebuilt;
        if (wholeFile.empty()) {
            if (IsUtf16(encoding_)) {
                EncodeUtf16(text_, IsUtf16Be(encoding_), rebuilt);  // only a file without a mark comes here
            } else {
                EncodeUtf8Escaped(text_, rebuilt);
            }
            rebuilt.append(pending_);
            wholeFile = rebuilt;
        }
        std::wstring().swap(text_);
        return DecodeAnsiExactly(wholeFile, text_);
    }

    TargetFile& file_;
    std::wstring& text_;
    TextEncoding encoding_ = TextEncoding::NotSet;
    bool judged_ = false;  // whether the first bytes decided the encoding
    std::string pending_;  // bytes of the last piece that begin a unit the next completes
    Utf8Findings findings_;
};

// Reads the rest of a file in pieces into the decoder; false when a read fails or the file holds
// more than its size said (a file of 4 GiB or more, whose size the low 32 bits misstate).
bool ReadRest(FileHandle& handle, std::size_t size, std::size_t alreadyRead, TextDecoder& decoder) {
    std::string piece(kFilePieceBytes, '\0');
    std::size_t total = alreadyRead;
    for (;;) {
        DWORD read = 0;
        if (!handle.Read(piece.data(), static_cast<DWORD>(piece.size()), read)) return false;
        if (read == 0) return true;
        total += read;
        if (total > size) return false;
        decoder.Add(std::string_view(piece.data(), read));
    }
}

// Hands the bytes of a prepared text to sink in pieces: the mark first, with the first piece. At
// least one piece is handed over, empty when there are no bytes.
template <typename Sink>
bool ProduceBytes(const PreparedText& prepared, Sink&& sink) {
    std::string piece;
    piece.reserve(kFilePieceBytes + 3 * kWriteUnits + 8);
    piece.assign(MarkOf(prepared.Encoding));
    bool handedOver = false;
    const auto flush = [&](bool last) {
        if (!last && piece.size() < kFilePieceBytes) return true;
        if (last && piece.empty() && handedOver) return true;
        handedOver = true;
        const bool taken = sink(std::string_view(piece));
        piece.clear();
        return taken;
    };
    if (prepared.IsConverted) {
        const std::string_view bytes = prepared.Converted;
        for (std::size_t at = 0; at < bytes.size(); at += kWriteUnits) {
            piece.append(bytes.substr(at, kWriteUnits));
            if (!flush(false)) return false;
        }
    } else {
        const std::wstring_view text = *prepared.Text;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t length = std::min(kWriteUnits, text.size() - at);
            // A pair's two units are one character: never split between pieces.
            const auto last = static_cast<std::uint32_t>(text[at + length - 1]) & 0xFFFF;
            if (at + length < text.size() && last >= 0xD800 && last <= 0xDBFF) ++length;
            const std::wstring_view units = text.substr(at, length);
            if (IsUtf16(prepared.Encoding)) {
                EncodeUtf16(units, IsUtf16Be(prepared.Encoding), piece);
            } else if (IsUtf8(prepared.Encoding)) {
                if (!EncodeUtf8Escaped(units, piece)) return false;
            } else {
                // ANSI text all ASCII: its bytes are its units.
                const std::size_t start = piece.size();
                piece.resize(start + units.size());
                std::transform(units.begin(), units.end(), piece.begin() + static_cast<std::ptrdiff_t>(start),
                               [](wchar_t unit) { return static_cast<char>(unit); });
            }
            at += length;
            if (!flush(false)) return false;
        }
    }
    piece.append(prepared.Tail);
    return flush(true);
}

}  // namespace

bool ReadTextFrom(FileHandle& handle, std::uint64_t fileSize, TargetFile& file, std::wstring& text,
                  std::string* onePiece) {
    if (onePiece != nullptr) onePiece->clear();
    file.UndecodedTail.clear();
    // An unreadable file is never decoded, so it can never be written back emptied.
    file.Encoding = TextEncoding::Undetermined;
    if (fileSize > kLargestFile) return false;
    const auto size = static_cast<std::size_t>(fileSize);
    // A file smaller than a piece comes in one read of one byte more than its size, which tells a
    // file that grew since; a bigger one in pieces, its text made as they come.
    const bool oneRead = size < kFilePieceBytes;
    std::string first(oneRead ? size + 1 : kFilePieceBytes, '\0');
    DWORD read = 0;
    if (!handle.Read(first.data(), static_cast<DWORD>(first.size()), read) || read > size) return false;
    first.resize(read);
    std::wstring decoded;
    TextDecoder decoder(file, decoded);
    decoder.Begin(first, size);
    if (!oneRead) {
        std::string().swap(first);
        if (!ReadRest(handle, size, read, decoder)) {
            file.UndecodedTail.clear();
            file.Encoding = TextEncoding::Undetermined;
            return false;
        }
    }
    if (!decoder.Finish(first)) return false;
    text = std::move(decoded);
    if (onePiece != nullptr && oneRead) *onePiece = std::move(first);
    return true;
}

bool PrepareText(const TargetFile& file, const std::wstring& text, PreparedText& prepared) {
    prepared = PreparedText{&text, file.Encoding, file.UndecodedTail, {}, false};
    if (!IsKnownEncoding(file.Encoding)) return false;
    // UTF-8 has no form for a surrogate a rule left unpaired (by splitting a pair): that is found
    // now, so that the bytes made as the file is written cannot fail.
    if (IsUtf8(file.Encoding) && !Utf8CanHold(text)) return false;
    if (file.Encoding == TextEncoding::Ansi && !IsAsciiText(text)) {
        if (!EncodeAnsiExactly(text, prepared.Converted)) return false;
        prepared.IsConverted = true;
    }
    return true;
}

bool WritePreparedTextTo(FileHandle& handle, const PreparedText& prepared, std::uint64_t* written) {
    std::uint64_t total = 0;
    const bool done = ProduceBytes(prepared, [&handle, &total](std::string_view piece) {
        total += piece.size();
        return handle.Write(piece.data(), static_cast<DWORD>(piece.size()));
    });
    if (written != nullptr) *written = total;
    return done;
}

std::string PreparedBytes(const PreparedText& prepared) {
    std::string bytes;
    if (prepared.Text == nullptr && !prepared.IsConverted) return bytes;
    // A prepared text always has its bytes: what could fail was checked when it was made.
    ProduceBytes(prepared, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

}  // namespace linemender
