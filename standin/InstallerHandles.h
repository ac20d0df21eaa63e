// Stands in for Windows in the host build.
// The installer's handle table: every session, database, view and record the stand-in hands out
// is a number naming one object here.
#pragma once

#include <memory>
#include <string_view>
#include <variant>

#include "standin/hostapi.h"

namespace standin::detail {

struct Session;
struct Database;
struct View;
struct Record;

// Several database handles may name the one database of a session.
using HandleObject =
    std::variant<std::shared_ptr<Session>, std::shared_ptr<Database>, std::shared_ptr<View>, std::shared_ptr<Record>>;

// Numbers are never reused, so a stale handle stays invalid instead of naming a newer object.
MSIHANDLE AddHandle(HandleObject object);
HandleObject* FindHandle(MSIHANDLE handle);
bool RemoveHandle(MSIHANDLE handle);
// Record, view and database handles open now; sessions are not counted.
int CountOpenHandles();
void ClearHandles();

template <typename T>
T* FindObject(MSIHANDLE handle) {
    HandleObject* object = FindHandle(handle);
    if (object == nullptr) return nullptr;
    auto* held = std::get_if<std::shared_ptr<T>>(object);
    return held == nullptr ? nullptr : held->get();
}

template <typename T>
std::shared_ptr<T> ShareObject(MSIHANDLE handle) {
    HandleObject* object = FindHandle(handle);
    if (object == nullptr) return nullptr;
    auto* held = std::get_if<std::shared_ptr<T>>(object);
    return held == nullptr ? nullptr : *held;
}

// Asks fault injection about this call: 0 lets it go on, otherwise the code it fails with (the
// fault's own code, or naturalError when the fault gives none).
UINT InjectedFailure(const char* function, std::wstring_view subject, UINT naturalError);

// A fault subject taken from an argument that may be null.
inline std::wstring_view Subject(LPCWSTR text) {
    return text == nullptr ? std::wstring_view() : std::wstring_view(text);
}

}  // namespace standin::detail
