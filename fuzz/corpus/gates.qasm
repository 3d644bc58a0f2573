qreg q[3]; // comment
/* block */ u2(0,pi) q[0]; p(pi/4) q[1]; cu1(pi) q[0],q[1];
u3(pi,,0,0) q[2]; ccx q[0],q[1],q[2]; cswap q[2],q[1],q[0];
U(-(1+2)*pi/3, 0x10, 1e-3) q[1]; swap q[0],q[2]; crx(2*pi/3) q[1],q[0];
id q[0]; sdg q[1]; tdg q[2]; ch q[0],q[1]; cy q[1],q[2]; cz q[0],q[2]
