#pragma once

#include <string>
#include <string_view>
#include <utility>

// Why an operation failed.
enum class StatusCode {
    Ok,
    NotFound,    // nothing at the path, or its folder does not exist
    IsFolder,    // a folder where a file is wanted
    NoAccess,    // the file or its folder may not be read or written
    WrongFormat, // the file is not of the kind its name says
    Unsupported, // a form of the format that the program does not read
    Damaged,     // the file contradicts itself
    Truncated,   // the file ends early
    TooLarge,    // beyond the sizes the program handles
    NoMemory,    // an allocation failed
    ReadFailed,  // reading failed after the file opened
    WriteFailed, // writing failed (a full disk, an I/O error)
    Declined,    // the user answered no
    Refused,     // the program refuses the request; see IsForUser
};

// The outcome of a fallible operation: success, or a code and a message saying why not. The
// message is a short English phrase for the command line ("the file ends early"), or, for a
// failure made for the user (IsForUser), the program's own message-box text, shown as it is.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(StatusCode code, std::string message) : m_code(code), m_message(std::move(message)) {}

    static Status Ok() { return {}; }
    // A failure whose message is the program's message-box text for it.
    static Status ForUser(StatusCode code, std::string_view text) {
        Status status(code, std::string(text));
        status.m_forUser = true;
        return status;
    }

    bool IsOk() const { return m_code == StatusCode::Ok; }
    explicit operator bool() const { return IsOk(); }
    StatusCode Code() const { return m_code; }
    const std::string& Message() const { return m_message; }
    bool IsForUser() const { return m_forUser; }

private:
    StatusCode m_code = StatusCode::Ok;
    std::string m_message;
    bool m_forUser = false;
};

// The status of a failed system call from its errno: the code and "what: reason".
Status ErrnoStatus(int error, std::string_view what);
