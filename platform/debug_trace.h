// Trace messages for whoever debugs the program: written to stderr when VISTAREL_TRACE is
// set, dropped otherwise. Safe from any thread.
#pragma once

#include <QString>

void Trace(const QString &texte);
bool TraceActive();
