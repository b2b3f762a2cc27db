/*
 * Looks at the environment only once, so later changes have no effect, and sends text and newline
 * in one write.
 */
#include "platform/debug_trace.h"

#include <QByteArray>

#include <cstdio>

bool TraceActive() {
    static const bool active = !qEnvironmentVariableIsEmpty("VISTAREL_TRACE");
    return active;
}

void Trace(const QString &texte) {
    if (!TraceActive())
        return;
    const QByteArray ligne = texte.toUtf8() + '\n';
    std::fwrite(ligne.constData(), 1, size_t(ligne.size()), stderr);
    std::fflush(stderr);
}
