// The working state of the serial input's hidden window frmZLGSerial that
// the port, the record engine and the queueing share: the settings copies
// of the last main tick (port, notices, the pattern rules with their eight
// patterns decoded), the two text buffers, the stop and pause flags, the
// creator values and the pass's connection. Nothing in it fails.
#pragma once

#include "shared/text/mdlZLCommonPattern.h"

#include <QString>
#include <QStringList>

#include <optional>

class DBObject;

struct SerialState {
    DBObject* db = nullptr;  // the pass's connection; the window owns it

    QString dazazuzaz_settings = QStringLiteral("9600,n,8,1");
    qint16 dazazuzaz_port = 0;
    qint32 LogLevel = 0;
    qint32 RetryInterval = 0;
    bool RoveridEnabled = false;
    QString Postmaster;
    QString Domain;
    QString MailOutDir;

    QString dazazuzaz_single_wildcard = QStringLiteral("?");
    QString dazazuzaz_multiple_wildcard = QStringLiteral("*");
    QString dazazuzaz_ascii_delimiter = QStringLiteral("\\");
    QString dazazuzaz_eor = QStringLiteral("~");
    QString dazazuzaz_record_start_pattern = QStringLiteral("*");
    qint32 dazazuzaz_record_start_offset = 0;
    QString dazazuzaz_record_end_pattern = QStringLiteral("~");
    qint32 dazazuzaz_record_end_offset = 0;
    mdlZLCommon::FieldRule dazazuzaz_recipient;
    mdlZLCommon::FieldRule dazazuzaz_from;
    mdlZLCommon::FieldRule dazazuzaz_message;

    // The symbols of the pattern search; a pattern's ends always lose "*".
    mdlZLCommon::PatternSymbols symbols() const
    {
        mdlZLCommon::PatternSymbols s;
        s.single = dazazuzaz_single_wildcard.left(1);
        s.multiple = dazazuzaz_multiple_wildcard.left(1);
        s.delimiter = dazazuzaz_ascii_delimiter.left(1);
        s.eor = dazazuzaz_eor.left(1);
        return s;
    }

    // Read from the port and not yet taken; the text being searched for the
    // next record (an incomplete record waits here between passes).
    QString ReceiveBuffer;
    QString WorkBuffer;

    // The record cut off the line and being handed on, until its rows are
    // committed or it is refused; and the records a closing kept for this
    // run, queued before anything the line brings. A closing that comes
    // before they are queued keeps them (and the buffers' records) again.
    std::optional<QString> InHand;
    QStringList Kept;

    bool StopRequested = false;
    bool ReceiverStopped = false;
    bool PauseFlag = false;

    QString CreatorName = QStringLiteral("DazAzuzaz");
    QString CreatorMachine;
    QString ExchangeFolder;
};
