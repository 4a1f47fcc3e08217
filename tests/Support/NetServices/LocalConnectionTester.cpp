/*
 * Answers NAT type and connection test requests on the service thread. The setters change the
 * flags under the lock that Run holds around Handle, so a new setting applies from the next packet
 * on.
 */
#include "Platform/RakNet/NatClients.h"
#include "Runtime/Networking/Nat/NatMessages.h"
#include "tests/Support/NetServices/LocalServices.h"

LocalConnectionTester::LocalConnectionTester()
{
    Start();
}

LocalConnectionTester::~LocalConnectionTester()
{
    Stop();
}

void LocalConnectionTester::SetAnswerWith254(bool answer)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Answer254 = answer;
}

void LocalConnectionTester::SetNatType(int natType)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_NatType = natType;
}

void LocalConnectionTester::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Silent = silent;
}

void LocalConnectionTester::Handle(RakNet::Packet& packet)
{
    // Run has already recorded the packet, so Received still shows requests that go unanswered.
    if (m_Silent)
        return;
    const std::uint8_t identifier = packet.data[0];
    if (identifier == RakNet::kNatTypeRequest)
    {
        std::vector<std::uint8_t> answer = {RakNet::kNatTypeAnswer};
        // A negative type leaves the answer at one byte.
        if (m_NatType >= 0)
            answer.push_back(std::uint8_t(m_NatType));
        SendTo(packet.systemAddress, answer);
        return;
    }
    std::int32_t port = 0;
    if (!Orvix::Nat::ReadConnectionTestRequest(packet.data, packet.length, port))
        return;
    if (m_Answer254)
    {
        SendTo(packet.systemAddress, {Orvix::Nat::kConnectionTestAnswer});
        return;
    }
    // Only the host comes from the sender; the port is the one in the request.
    const std::string host = packet.systemAddress.ToString(false);
    m_Peer->Connect(host.c_str(), std::uint16_t(port), "", 0);
}
