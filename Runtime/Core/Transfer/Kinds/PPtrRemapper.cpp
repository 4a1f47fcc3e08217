/*
 * Seeds the meta flag stack with a zero entry that PopMetaFlag never removes, keeping back()
 * valid.
 */
#include "Runtime/Core/Transfer/Kinds/PPtrRemapper.h"

PPtrRemapper::PPtrRemapper(TransferFlags flags, GenerateIDFunctor& functor, bool writeBack,
                           void* userData)
    : m_Flags(flags), m_UserData(userData), m_Functor(functor), m_WriteBack(writeBack),
      m_MetaFlagStack(kMemSerialization)
{
    m_MetaFlagStack.push_back(0);
}
