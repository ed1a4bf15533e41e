#include "monitor/StatusBoard.h"

namespace zlmonitor {

bool StatusBoard::anyConnectorBeating() const
{
    for (int i = 8; i < 24; ++i)
        if (modules[i].beating)
            return true;
    return false;
}

StatusBoard& status_board()
{
    static StatusBoard board;
    return board;
}

}  // namespace zlmonitor
