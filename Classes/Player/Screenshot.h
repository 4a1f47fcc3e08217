// Screenshots scripts ask for: the request (a file below the documents
// folder and a size factor), the capture when the shell presents a frame
// (optionally rendered n x n times with sub-pixel camera offsets into an
// image n times larger), and the PNG write on a background thread. Main
// thread, except the writer.
#pragma once

// The path becomes the documents folder joined with fileName; superSize is
// clamped to 0..16 (0 and 1: one capture). A later request replaces it.
void RequestScreenshot(const char* fileName, int superSize);
bool IsScreenshotRequested();
// Reads the bound frame (the screen's size) and hands the image to the
// writer; the request is cleared whatever happens.
void CapturePendingScreenshot();
// Finishes the write in progress, if any.
void WaitForScreenshotWriter();

// The pending request as stored (tests).
const char* GetRequestedScreenshotPath();
int GetRequestedScreenshotSuperSize();
