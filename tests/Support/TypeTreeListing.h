// Stored type trees of script components written out by hand, one line per
// node below the "Base" root: indentation (two spaces a level), the name, the
// type, the byte size (-1 variable), the meta flags in hex and "array". A
// name may list the names older data stored the field under after bars
// ("m_Colors|colors"); each reading picks one. 0x800 marks a script field,
// 0x4000 aligns after the node, 0x8000 a descendant aligns, 0x100 a bool,
// 0x1 not editable.
#pragma once

#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// The listing as a tree: each node under its nameChoice-th name (0 the
// current one), or its last former name when it has fewer.
inline TypeTree TypeTreeFromListing(const char* listing, std::size_t nameChoice)
{
    TypeTree tree;
    tree.SetType(tree.Root(), "MonoBehaviour");
    tree.SetName(tree.Root(), "Base");
    tree.NodeAt(tree.Root()).m_ByteSize = -1;
    tree.NodeAt(tree.Root()).m_MetaFlag = 0x8000;
    std::vector<TypeTreeCursor> parents{tree.Root()};
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
    {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; split >> word;)
            words.push_back(word);
        const bool isArray = words.back() == "array";
        if (isArray)
            words.pop_back();
        parents.resize(indent / 2 + 1);
        const TypeTreeCursor node = tree.AddChild(parents.back());
        parents.push_back(node);

        std::vector<std::string> names;
        std::istringstream bars(words[0]);
        for (std::string name; std::getline(bars, name, '|');)
            names.push_back(name);
        std::string type = words[1];
        for (std::size_t i = 2; i + 2 < words.size(); ++i)
            type += " " + words[i];
        tree.SetName(node,
                     names[nameChoice < names.size() ? nameChoice : names.size() - 1].c_str());
        tree.SetType(node, type.c_str());
        TypeTreeNode& stored = tree.NodeAt(node);
        stored.m_ByteSize = std::stoi(words[words.size() - 2]);
        stored.m_MetaFlag = static_cast<std::uint32_t>(std::stoul(words.back(), nullptr, 16));
        stored.m_IsArray = isArray ? 1 : 0;
        stored.m_Index = node.GetIndex();
    }
    return tree;
}

// One line per node: depth, name, type, size, meta flags, array mark; two
// trees compare as their dumps.
inline std::string DumpTypeTree(const TypeTree& tree)
{
    std::string text;
    for (int i = 0; i < static_cast<int>(tree.Nodes().size()); ++i)
    {
        const TypeTreeCursor node(&tree, i);
        const TypeTreeNode& stored = node.GetNode();
        char flags[16];
        std::snprintf(flags, sizeof(flags), "0x%x", static_cast<unsigned>(stored.m_MetaFlag));
        text += std::to_string(stored.m_Depth) + " " + node.Name() + " " + node.Type() + " " +
                std::to_string(stored.m_ByteSize) + " " + flags +
                (stored.m_IsArray != 0 ? " array\n" : "\n");
    }
    return text;
}
