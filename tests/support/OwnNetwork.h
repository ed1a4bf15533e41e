// A network of the test's own, for a test whose peer must listen on a fixed
// port (465, 995, 25, 53, ...): whatever else this machine runs (a mail
// server on its SMTPS port, a resolver on 53) may hold that port on the
// machine's loopback, but never in a network namespace made for the test.
//
// While the object lives, the thread that made it and every process or
// thread it starts from then on see only a loopback of their own (up, with
// 127.0.0.0/8 and ::1), where every port is free. The throw-away PostgreSQL
// cluster's port is carried into it: a connection to it there is relayed to
// the cluster on the machine's loopback, so a program under test reaches its
// database by the connection text it has. Connections made before (the
// fixture's database) keep working as they are. The destructor takes the
// thread back to the machine's network.
//
// It needs root (a network namespace is made by one); elsewhere Entered()
// is false and Reason() says why, for the test to skip with:
//
//     const OwnNetwork net;
//     if (!net.Entered())
//         GTEST_SKIP() << net.Reason();
#pragma once

#include <QtGlobal>

#include <string>
#include <thread>

class OwnNetwork {
public:
    OwnNetwork();
    ~OwnNetwork();
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;

    bool Entered() const { return entered_; }
    const std::string& Reason() const { return reason_; }

private:
    void carry(quint16 port);
    void relay();

    bool entered_ = false;
    std::string reason_;
    int machineNetwork_ = -1;  // /proc/self/ns/net before the move
    int listener_ = -1;        // the carried port, in the test's network
    int wake_[2] = {-1, -1};   // tells the relay to end
    quint16 carried_ = 0;
    std::thread relay_;
};
