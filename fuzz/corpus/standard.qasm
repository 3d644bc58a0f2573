OPENQASM 2.0;
include "qelib1.inc";
opaque magic(t) a, b;
gate r(param0,param1) q0 { u(param0,-(pi/2) + param1,(pi/2) - param1) q0; }
gate sx a { sdg a; h a; sdg a; }
gate g(t) a, b { rzz(t^2) a, b; barrier a, b; cu(t, -t, sin(t), ln(2)) b, a; }
qreg q[3];
qreg r[3];
creg c[3];
h q;
cx q, r;
cx q[0], r;
g(sqrt(2)/3) q, r;
rc3x q[0], q[1], q[2], r[0];
c4x q[0], q[1], q[2], r[0], r[1];
barrier q, r[1];
measure q -> c;
measure q[0] -> c[1];
