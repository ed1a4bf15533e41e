// zlverify: the service-account verifier. The administration program installs
// it as a unit under an account, starts it and takes a start that reaches the
// running state as proof that the account can run the family's services.
#include "utilities/zlverify/mdlVerify.h"

int main(int argc, char** argv) { return mdlVerify::Main(argc, argv); }
