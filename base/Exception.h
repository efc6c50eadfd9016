#pragma once

#include <exception>
#include <string>

// The project's general exception: a message and the name of its class, so that tools can
// report failures as "CLASSNAME: MESSAGE".
class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : m_message(std::move(Message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const noexcept { return m_message; }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string m_message;
};

// Declares an exception class that adds nothing to its base but its name.
#define TUIKELO_EXCEPTION(Name, Base)                                                              \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const noexcept override { return #Name; }                          \
    }

TUIKELO_EXCEPTION(EStreamError, Exception);
TUIKELO_EXCEPTION(EReadError, EStreamError);
TUIKELO_EXCEPTION(EWriteError, EStreamError);
TUIKELO_EXCEPTION(EFOpenError, EStreamError);
