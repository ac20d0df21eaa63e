// The one way library code reaches Windows. The windows build sees the toolchain's headers;
// the host build sees the stand-in's declarations of the same names.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <winternl.h>  // NtCreateFile, RtlNtStatusToDosError (ntdll)
#include <msi.h>
#include <msiquery.h>
#else
#include "standin/hostapi.h"
#endif
