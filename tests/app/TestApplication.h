#pragma once

// The QApplication of a test program, created on first use (tests run offscreen).
void EnsureTestApplication();
