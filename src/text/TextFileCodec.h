// Whole text files to wide text and back, in the encoding each file has on disk.
//
// A file is read once, piece by piece: a file of one piece is judged whole; a longer one is
// decoded as its pieces arrive, each piece's bytes released as soon as they are text. New text is
// made ready before anything is backed up (a text the encoding cannot hold fails then) and turned
// into bytes piece by piece as it is written, so a big file is never held whole as bytes beside
// its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/UpdateModel.h"
#include "platform/FileSystem.h"

namespace linemender {

// How many bytes from a file's start the UTF-16 tests look at.
constexpr std::size_t kEncodingSampleSize = 256;

// How many bytes one read or one write moves.
constexpr std::size_t kFilePieceBytes = 64 * 1024;

// The capacity a text of that many units gets when it is read: room for a rule's edits to grow it
// by an eighth in place, without moving it. Memory not written to costs no page.
constexpr std::size_t TextCapacityFor(std::size_t units) {
    return units + units / 8 + 16;
}

// Reads the file once, through a file already open for reading, from its current place (its
// start), whose size its open has told (a file of 4 GiB or more is outside the codec's range).
// Stores its encoding in file.Encoding (also on failure) and, on success, its whole text. Marks
// and the UTF-16 tests look at the first bytes; a file without either is UTF-8 when every
// sequence is well-formed and at least one byte is not ASCII, wherever it stands (a zero byte or
// a sequence cut short makes it ANSI). Bytes of a file with a mark that do not decode are carried
// through the text (see Utf8Escapes.h) or, for an odd last byte of UTF-16, in file.UndecodedTail,
// so the file keeps its encoding. A file without a mark whose bytes would not come back unchanged
// in the detected encoding is read as ANSI; one that ANSI would not give back unchanged either is
// not read.
// Bytes all ASCII are their text in any ANSI code page and are neither converted nor checked.
// A file that came in one piece leaves its bytes in *onePiece when that is given (empty
// otherwise): a caller that needs them again reads a longer file again through its open.
bool ReadTextFrom(FileHandle& handle, std::uint64_t size, TargetFile& file, std::wstring& text,
                  std::string* onePiece = nullptr);

// A text made ready to be written in a file's encoding. ANSI text beyond ASCII is converted here,
// whole, since a character the code page cannot hold must fail the file before it is touched;
// every other text is checked here and its bytes made piece by piece as they are written. Refers
// to the text it was made from, which must outlive it.
struct PreparedText {
    const std::wstring* Text = nullptr;
    TextEncoding Encoding = TextEncoding::NotSet;
    std::string Tail;       // the file's UndecodedTail, written after the text
    std::string Converted;  // the ANSI bytes of a text beyond ASCII
    bool IsConverted = false;
};

// False for an encoding outside 1..7, a refused conversion, an ANSI text holding a character the
// code page cannot represent (a default character would stand in for it), and a UTF-8 text holding
// an unpaired surrogate that carries no byte (U+FFFD would).
bool PrepareText(const TargetFile& file, const std::wstring& text, PreparedText& prepared);

// Writes the mark, the text and the tail, in pieces (the mark with the first), through a file
// already open for writing, from its file pointer on; *written, when given, receives how many
// bytes went, so that what is left of older content can be cut.
bool WritePreparedTextTo(FileHandle& handle, const PreparedText& prepared, std::uint64_t* written = nullptr);

// The whole content a prepared text is written as, the mark first, in memory: what a write of it
// would leave in the file.
std::string PreparedBytes(const PreparedText& prepared);

}  // namespace linemender
