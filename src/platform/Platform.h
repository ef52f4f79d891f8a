#pragma once

#include <QString>
#include <QStringList>

/// What the platform does that keeps no state: the event loop, random numbers, whether a display may be
/// there. The services the logic reaches (prompter, trash, folders) are the context's PlatformServices.
namespace Platform {

/// Lets the event loop process pending events once.
void yieldToEventLoop();
/// Delivers the events posted within the program (queued calls, zero timers, deferred deletes, repaint
/// requests) without polling the event sources for input, timers and sockets: far cheaper than a yield.
void deliverPostedEvents();

/// A random number in [0, 1).
double random();

/// Whether a window system may be there to connect to: the toolkit aborts the program when it finds none.
bool mayHaveDisplay(const QStringList& arguments);

} // namespace Platform
