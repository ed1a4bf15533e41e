// The pause pieces of the raw record deliveries (TCP, UDP, SSH): a text is
// sent whole, or, when PauseChar is set and occurs in it, piece by piece at
// each pause text with PauseTime milliseconds after each piece that ended at
// one (a pause text at the start of the rest gives a pause and no piece).
// Returns whether every piece went out; a failed piece does not stop the
// others, as the peer already holds the first ones. afterStep, when given,
// runs after the whole text, or after each piece's pause (a leading pause
// text's too): a device that answers every piece is waited on there.
#pragma once
#include "shared/db/TemplateSettings.h"

#include <functional>

bool SendPausePieces(const QString& text, const TemplateSettings& ts, const std::function<bool(const QString&)>& send,
                     const std::function<void(double seconds)>& pause,
                     const std::function<void()>& afterStep = {});
