// Shared by the module tests: the settings record as the component roots it,
// a stand-in physics module, a thread-safe capture of reported messages, and
// the reader of the hand-written type-tree listings.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// "m_GameObject" as the component's base writes it.
struct StoredGameObjectReference
{
    std::int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};

// The component's stored form: its base field, then the settings.
struct StoredParticleSystem
{
    StoredGameObjectReference gameObject;
    ParticleSystemMainState main;
    ParticleSystemModules modules;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        TransferParticleSystemSettings(transfer, main, modules);
    }
};

struct ReportedMessage
{
    std::string text;
    std::string file;
    int mode;
};

// Every reported message, from any thread, while alive; the console stays quiet.
class ThreadSafeMessageCapture
{
public:
    ThreadSafeMessageCapture()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().clear();
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Silence);
    }
    ~ThreadSafeMessageCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    ThreadSafeMessageCapture(const ThreadSafeMessageCapture&) = delete;
    ThreadSafeMessageCapture& operator=(const ThreadSafeMessageCapture&) = delete;

    std::vector<ReportedMessage> Taken() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Messages();
    }
    int CountContaining(const std::string& part) const
    {
        int count = 0;
        for (const ReportedMessage& message : Taken())
            count += message.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<ReportedMessage>& Messages()
    {
        static std::vector<ReportedMessage> s_Messages;
        return s_Messages;
    }
    static void Collect(const char* message, std::string&, std::string&, int, std::string& file,
                        int&, int mode, std::int32_t)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().push_back({message, file, mode});
    }
    static bool Silence(int, const char*, va_list) { return false; }
};

// One node of a type-tree listing: depth below the root and its fields.
struct ListedNode
{
    int depth;
    std::string name, type;
    int byteSize, version;
    std::uint32_t flags;
};

// Reads a listing (see Fixtures/ParticleSystemSettingsTypeTree.txt): the
// root's lines, then [Type] sections whose lines become the children of
// every node of that type.
inline std::vector<ListedNode> ReadTypeTreeListing(const std::string& path)
{
    std::istringstream text(ReadTestFile(path));
    std::vector<ListedNode> root;
    std::map<std::string, std::vector<ListedNode>> sections;
    std::vector<ListedNode>* current = &root;
    for (std::string line; std::getline(text, line);)
    {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#')
            continue;
        if (line[start] == '[')
        {
            current = &sections[line.substr(start + 1, line.find(']') - start - 1)];
            continue;
        }
        std::istringstream fields(line.substr(start));
        ListedNode node{int(start / 2), "", "", 0, 0, 0};
        std::string flags;
        fields >> node.name >> node.type >> node.byteSize >> node.version >> flags;
        for (char& c : node.type)
            c = c == '_' ? ' ' : c;
        node.flags = std::uint32_t(std::stoul(flags, nullptr, 16));
        current->push_back(node);
    }
    // Expands section children below every node of their type, depth first.
    std::vector<ListedNode> expanded;
    auto expand = [&](auto& self, const std::vector<ListedNode>& lines, int baseDepth) -> void
    {
        for (const ListedNode& line : lines)
        {
            ListedNode node = line;
            node.depth += baseDepth;
            expanded.push_back(node);
            const auto section = sections.find(node.type);
            if (section != sections.end())
                self(self, section->second, node.depth + 1);
        }
    };
    expand(expand, root, 0);
    return expanded;
}

// The generated tree, depth first, against the listing, node by node.
inline void ExpectTreeMatchesListing(const TypeTree& tree, const std::vector<ListedNode>& listed)
{
    std::vector<ListedNode> generated;
    auto walk = [&](auto& self, TypeTreeCursor node, int depth) -> void
    {
        const TypeTreeNode& stored = node.GetNode();
        generated.push_back({depth, node.Name(), node.Type(), stored.m_ByteSize, stored.m_Version,
                             stored.m_MetaFlag});
        for (TypeTreeCursor child = node.Children(); child; child = child.Next())
            self(self, child, depth + 1);
    };
    walk(walk, tree.Root(), 0);
    ASSERT_EQ(generated.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
    {
        const ListedNode& want = listed[i];
        const ListedNode& got = generated[i];
        SCOPED_TRACE(::testing::Message()
                     << "node " << i << " (" << want.name << " " << want.type << ")");
        EXPECT_EQ(got.depth, want.depth);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.byteSize, want.byteSize);
        EXPECT_EQ(got.version, want.version);
        EXPECT_EQ(got.flags, want.flags) << std::hex << got.flags << " " << want.flags;
        if (::testing::Test::HasFailure())
            return;
    }
}
