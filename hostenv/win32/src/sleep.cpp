/*
 * Blocks the calling thread for the given milliseconds.
 */
#include <windows.h>

#include <chrono>
#include <thread>

extern "C" {

void WINAPI Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}
