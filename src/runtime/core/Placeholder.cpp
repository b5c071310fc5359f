// placeholder until the first runtime class lands
namespace kestrane {}
