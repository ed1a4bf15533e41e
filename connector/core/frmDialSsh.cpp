// The form's SSH session steps: thin hand-overs to the session's line, so
// every SSH dialogue (delivery, GSM, reply check) goes through one layer.
#include "connector/core/frmDial.h"

bool frmDial::OpenSshSession(SshLine& SshControl, const SshSessionOptions& options)
{
    return SshControl.OpenSshSession(options);
}

void frmDial::CloseSshSession(SshLine& SshControl) { SshControl.CloseSshSession(); }

void frmDial::SendSSHData(SshLine& SshControl, qint32 SshChannel, const QByteArray& DataOut, bool ClearBuffer,
                          bool Mask)
{
    SshControl.SshChannel = SshChannel;
    SshControl.SendSSHData(DataOut, ClearBuffer, Mask);
}

qint32 frmDial::WaitForSshData(SshLine& SshControl, qint32 SshChannel, float Wait, bool GetDataAfter,
                               bool WaitForAnything)
{
    SshControl.SshChannel = SshChannel;
    return SshControl.WaitForSshData(Wait, GetDataAfter, WaitForAnything);
}
