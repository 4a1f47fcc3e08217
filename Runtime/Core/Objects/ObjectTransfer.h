// The glue between an object class's one Transfer routine and Object's six
// transfer operations. In the class body (public):
//
//   ORVIX_DECLARE_OBJECT_TRANSFER
//
// and in its .cpp, after including the transfer kinds:
//
//   template <class TransferFunction>
//   void MyClass::TransferFields(TransferFunction& transfer)
//   {
//       transfer.Transfer(m_Speed, "m_Speed");
//   }
//   ORVIX_IMPLEMENT_OBJECT_TRANSFER(MyClass, MyBase)
//
// Each of the six operations calls the base class's operation first, so base
// fields come first, then the class's own fields.
#pragma once

#define ORVIX_DECLARE_OBJECT_TRANSFER                                                              \
    void Transfer(BinaryWriter& transfer) override;                                                \
    void Transfer(BinaryReader& transfer) override;                                                \
    void Transfer(PPtrRemapper& transfer) override;                                                \
    void Transfer(TypeTreeGenerator& transfer) override;                                           \
    void Transfer(SwappedBinaryReader& transfer) override;                                         \
    void Transfer(ConvertingReader& transfer) override;                                            \
    template <class TransferFunction> void TransferFields(TransferFunction& transfer);

#define ORVIX_IMPLEMENT_OBJECT_TRANSFER_KIND(Class, Base, Kind)                                    \
    void Class::Transfer(Kind& transfer)                                                           \
    {                                                                                              \
        Base::Transfer(transfer);                                                                  \
        TransferFields(transfer);                                                                  \
    }

#define ORVIX_IMPLEMENT_OBJECT_TRANSFER(Class, Base)                                               \
    ORVIX_IMPLEMENT_OBJECT_TRANSFER_KIND(Class, Base, BinaryWriter)                                \
    ORVIX_IMPLEMENT_OBJECT_TRANSFER_KIND(Class, Base, BinaryReader)                                \
    ORVIX_IMPLEMENT_OBJECT_TRANSFER_KIND(Class, Base, PPtrRemapper)                                \
    ORVIX_IMPLEMENT_OBJECT_TRANSFER_KIND(Class, Base, TypeTreeGenerator)                           \
    ORVIX_IMPLEMENT_OBJECT_TRANSFER_KIND(Class, Base, SwappedBinaryReader)                         \
    ORVIX_IMPLEMENT_OBJECT_TRANSFER_KIND(Class, Base, ConvertingReader)
