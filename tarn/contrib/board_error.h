#pragma once

#include "error.h"

namespace tarn {

// Talking to the board failed: nothing came back in time, the board was
// unplugged, or the board reported an error for a file operation.
class IOError : public Error
{
public:
    using Error::Error;
};

// The board sent nothing within one wait.
class TimeoutError : public IOError
{
public:
    using IOError::IOError;
};

// The port reported that the device is gone.
class BoardLostError : public IOError
{
public:
    using IOError::IOError;
};

// A board that left the bus as it reset did not come back.
class BoardNotBackError : public BoardLostError
{
public:
    using BoardLostError::BoardLostError;
};

// The board runs the ROM's serial loader instead of MicroPython.
class DownloadModeError : public IOError
{
public:
    using IOError::IOError;
};

// An answer arrived but does not have the shape of a command frame.
class FormatError : public Error
{
public:
    using Error::Error;
};

// Printed output that is not the MicroPython literal that was expected.
class ParseError : public Error
{
public:
    using Error::Error;
};

// The board's version could not be read.
class ValueError : public Error
{
public:
    using Error::Error;
};

} // namespace tarn
