// The pause pieces of the raw record deliveries (TCP, UDP, SSH): a text goes whole, or, when
// PauseChar occurs in it, piece by piece with PauseTime ms after each piece that ended at a pause
// text (a leading one gives a pause and no piece). Returns whether every piece went out; a failed
// piece does not stop the others, the peer holding the first ones already. afterStep runs after
// the whole text or after each pause: a device that answers every piece is waited on there.
#pragma once
#include "shared/db/TemplateSettings.h"

#include <functional>

bool SendPausePieces(const QString& text, const TemplateSettings& ts, const std::function<bool(const QString&)>& send,
                     const std::function<void(double seconds)>& pause,
                     const std::function<void()>& afterStep = {});
