// Node programs of the WebAssembly build: instantiates npm's libopenmpt (an ES
// module next to the program, or where VANTOR_OPENMPT points) before main runs
// and hands it to music/openmpt_bridge.js as Module.openmpt.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  addRunDependency('libopenmpt');
  var path = require('path');
  var file = process.env['VANTOR_OPENMPT'] || path.join(__dirname, 'libopenmpt.worklet.js');
  import(require('url').pathToFileURL(file).href)
    .then(function(m) { return m.default(); })
    .then(function(lib) {
      Module['openmpt'] = lib;
      removeRunDependency('libopenmpt');
    })
    .catch(function(e) {
      process.stderr.write('cannot load libopenmpt from ' + file + ': ' + e + '\n');
      process.exit(1);
    });
});
